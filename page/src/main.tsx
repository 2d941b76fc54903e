import { render } from "preact";
import { MainView, type PipelineHandle } from "./main_view";
import "./styles.css";

// Stands in for the correction pipeline controller until it is part of the page.
const startPipelineController = (): PipelineHandle => ({ stop() {} });

render(<MainView startPipelineController={startPipelineController} />, document.getElementById("root")!);

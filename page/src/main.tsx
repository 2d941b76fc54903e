import { render } from "preact";
import { MainView } from "./main_view";
import { startPipelineController } from "./pipeline_controller";
import "./styles.css";

// The correction pipeline lives as long as the page, whether the window is shown or hidden.
startPipelineController();

render(<MainView />, document.getElementById("root")!);

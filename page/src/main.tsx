import { render } from "preact";
import { MainView } from "./main_view";
import { startPipelineController } from "./pipeline_controller";
import "./styles.css";

// The main view starts the correction pipeline once; it lives as long as the page, whether the
// window is shown or hidden.
render(
  <MainView startPipelineController={() => startPipelineController()} />,
  document.getElementById("root")!,
);

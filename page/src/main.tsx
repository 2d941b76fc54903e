import { render } from "preact";
import { MainView } from "./main_view";
import "./styles.css";

render(<MainView />, document.getElementById("root")!);

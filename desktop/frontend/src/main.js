// The page's entry: styles first (Bootstrap's, then ours), then the page starts.
import "bootstrap/dist/css/bootstrap.min.css";
import "./style.css";
import { startPage } from "./page.js";

startPage();

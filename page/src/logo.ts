// The product logo (parrot above the name), bundled by Vite as an asset file of its own.
export { default as logoUrl } from "../../assets/logo.svg";

// The page's declaration of the host commands and shell operations against the host's own list,
// which comes from the build's host_command_names tool (TAVRO_HOST_COMMAND_NAMES, set by ctest's
// page_host_contract); a plain run of the page's tests has no build and skips this file.
import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import { HOST_COMMANDS, SHELL_COMMANDS } from "../src/host";

const tool = process.env.TAVRO_HOST_COMMAND_NAMES;

describe.skipIf(!tool)("the page's host commands", () => {
  it("are exactly the names the host serves: its table, its desktop router and its shell", () => {
    const hostNames = JSON.parse(execFileSync(tool!, { encoding: "utf8" })) as string[];
    const declared: readonly string[] = [...HOST_COMMANDS, ...SHELL_COMMANDS];
    expect({
      undeclaredOnThePage: hostNames.filter((name) => !declared.includes(name)),
      unknownToTheHost: declared.filter((name) => !hostNames.includes(name)),
      declaredTwice: declared.filter((name, index) => declared.indexOf(name) !== index),
    }).toEqual({ undeclaredOnThePage: [], unknownToTheHost: [], declaredTwice: [] });
  });
});

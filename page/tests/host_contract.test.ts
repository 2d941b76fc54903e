// The page's declaration of the host commands and shell operations, names and argument keys, against
// the host's own list, which comes from the build's host_command_names tool
// (TAVRO_HOST_COMMAND_NAMES, set by ctest's page_host_contract); a plain run of the page's tests has
// no build and skips this file.
import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import { HOST_COMMANDS, SHELL_COMMANDS } from "../src/host";

const tool = process.env.TAVRO_HOST_COMMAND_NAMES;

interface HostCommand {
  name: string;
  args: string[];
}

const sorted = (keys: readonly string[]) => [...keys].sort().join(", ");

describe.skipIf(!tool)("the page's host commands", () => {
  it("are exactly the names and argument keys the host serves: its table and its shell", () => {
    const host = JSON.parse(execFileSync(tool!, { encoding: "utf8" })) as HostCommand[];
    const declared = new Map<string, readonly string[]>([
      ...Object.entries(HOST_COMMANDS),
      ...Object.entries(SHELL_COMMANDS),
    ]);
    const hostNames = host.map((command) => command.name);
    expect({
      undeclaredOnThePage: hostNames.filter((name) => !declared.has(name)),
      unknownToTheHost: [...declared.keys()].filter((name) => !hostNames.includes(name)),
      servedTwice: hostNames.filter((name, index) => hostNames.indexOf(name) !== index),
      otherArgumentKeys: host
        .filter(({ name, args }) => declared.has(name) && sorted(args) !== sorted(declared.get(name)!))
        .map(({ name, args }) => `${name}: the host reads [${sorted(args)}], the page sends [${sorted(declared.get(name)!)}]`),
    }).toEqual({ undeclaredOnThePage: [], unknownToTheHost: [], servedTwice: [], otherArgumentKeys: [] });
  });
});

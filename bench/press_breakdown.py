#!/usr/bin/env python3
"""The breakdown of one press, from the timing trace of a build with -DTAVRO_TIMING_TRACE=ON.

Reads Tavro's trace lines ("tavro-trace <monotonic µs> <event> [detail]") and, for every press
that reached "Paste completed", splits the time from the key event's own X timestamp to the page's
"Paste completed" log command into Tavro's own parts and its waits for the desktop. Prints the median and
the 95th percentile of each part over the presses.
  press_breakdown.py TRACE_FILE [END_TO_END_FILE]
END_TO_END_FILE holds one "<start µs> <end µs>" line per press timed from outside (press_timer).
"""
import statistics
import sys

LOG_COMMANDS = ("write_diagnostic_log", "write_diagnostic_lines")
END_LINE = "Paste completed"


def read_trace(path):
    events = []
    with open(path, errors="replace") as trace:
        for line in trace:
            parts = line.rstrip("\n").split(" ", 3)
            if len(parts) >= 3 and parts[0] == "tavro-trace" and parts[1].isdigit():
                events.append((int(parts[1]) / 1000, parts[2], parts[3] if len(parts) > 3 else ""))
    events.sort(key=lambda event: event[0])
    return events


def presses(events):
    """Each press's events, from its key event to its "Paste completed" command."""
    current = None
    for event in events:
        at, name, detail = event
        if name == "key-event":
            current = [event]
        elif current is not None:
            current.append(event)
            if name == "command" and is_end(detail):
                yield current
                current = None


def is_end(detail):
    """Whether the command logs "Paste completed" (alone, or as one of several lines)."""
    command, _, lines = detail.partition(" ")
    return command in LOG_COMMANDS and END_LINE in lines.split(" | ")


def command_name(detail):
    return detail.split(" ", 1)[0]


def category(command):
    if command in ("copy_selected_text", "paste_text"):
        return "keys"
    if command == "correct_text":
        return "request"
    if command == "shell:clipboard.read_text":
        return "clipboard read"
    if command in ("shell:clipboard.write_text", "write_corrected_rtf", "write_clipboard_rtf"):
        return "clipboard write"
    if command in LOG_COMMANDS:
        return "log"
    if command == "set_tray_status":
        return "tray"
    return "other commands"


def breakdown(press):
    key_at = press[0][0]
    end_at = press[-1][0]
    first = lambda name, after=key_at: next((at for at, n, _ in press if n == name and at >= after), None)
    parts = {}
    parts["total"] = end_at - key_at
    parts["own overhead, the waits for the user's keys taken out"] = 0.0  # filled in below
    seen = first("key-seen")
    posted = first("event-posted")
    sent = first("event-sent")
    first_command = first("command")
    parts["key event -> Tavro's X filter"] = seen - key_at
    parts["shortcut event waiting on the main loop"] = sent - posted
    parts["page reacting to the shortcut event"] = first_command - sent

    # Host time: the union of the spans in which some command is unanswered. Page time is the
    # rest.
    pending = {}
    spans = {}
    loop_waits = 0.0
    posted_at = {}
    host_busy = 0.0
    busy_since = None
    gaps = 0
    idle_since = first_command
    key_spans = []
    for at, name, detail in press:
        if at < first_command:
            continue
        if name == "command":
            command = command_name(detail)
            if not pending and idle_since is not None and at > idle_since:
                gaps += 1
            if not pending:
                busy_since = at
            pending.setdefault(command, []).append(at)
        elif name == "answer-posted":
            posted_at[detail] = at
        elif name == "answer":
            if detail in posted_at:
                loop_waits += at - posted_at.pop(detail)
            started = pending.get(detail, [])
            if not started:
                continue
            began = started.pop(0)
            if not started:
                del pending[detail]
            spans.setdefault(category(detail), []).append(at - began)
            if detail in ("copy_selected_text", "paste_text"):
                key_spans.append((began, at))
            if not pending:
                host_busy += at - busy_since
                idle_since = at
    page_time = (end_at - first_command) - host_busy
    releases = settles = 0.0
    settle_count = 0
    for began, ended in key_spans:
        released = first("keys-released", began)
        settled = first("modifiers-settled", began)
        if released is not None and released <= ended:
            releases += released - began
        # Only a modifier that was still down is released and given its pause.
        if released is not None and settled is not None and settled <= ended:
            settles += settled - released
            settle_count += 1
    parts["own overhead, the waits for the user's keys taken out"] = parts["total"] - releases - settles
    parts["page turnarounds"] = page_time
    parts["page gaps (count)"] = gaps
    parts["host commands"] = host_busy
    parts["answers waiting on the main loop"] = loop_waits
    for name in ("keys", "request", "clipboard read", "clipboard write", "log", "tray", "other commands"):
        parts[f"  {name}"] = sum(spans.get(name, []))
    parts["    waiting for the shortcut's keys to be let go"] = releases
    parts["    pauses after releasing a held modifier (count)"] = settle_count
    parts["    their time, with the release"] = settles
    parts["  log commands (count)"] = len(spans.get("log", []))
    return parts


def percentile(values, share):
    ordered = sorted(values)
    index = max(0, min(len(ordered) - 1, round(share * len(ordered) + 0.5) - 1))
    return ordered[index]


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: press_breakdown.py TRACE_FILE [END_TO_END_FILE]")
    rows = [breakdown(press) for press in presses(read_trace(sys.argv[1]))]
    if not rows:
        sys.exit("no traced press reached \"Paste completed\" (is Tavro built with -DTAVRO_TIMING_TRACE=ON?)")
    print(f"one press, {len(rows)} presses: ms from the key event's X timestamp to \"Paste completed\"")
    print(f"{'part':60s} {'median':>8s} {'p95':>8s}")
    for name in rows[0]:
        values = [row[name] for row in rows]
        print(f"{name:60s} {statistics.median(values):8.1f} {percentile(values, 0.95):8.1f}")
    if len(sys.argv) > 2:
        with open(sys.argv[2]) as timed:
            spans = [(int(end) - int(start)) / 1000 for start, end in (line.split() for line in timed if line.strip())]
        if spans:
            print(f"{'end to end, from outside (chord sent -> log line noticed)':60s} "
                  f"{statistics.median(spans):8.1f} {percentile(spans, 0.95):8.1f}")


if __name__ == "__main__":
    main()

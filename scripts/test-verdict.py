#!/usr/bin/env python3
"""Helper of scripts/test: one verdict over the suites of its builds.

    test-verdict.py [--ran-as TEXT] LABEL=RESULTS.xml ...

Each RESULTS.xml is the JUnit file `ctest --output-junit` wrote for the build
LABEL (a missing one counts as a suite that did not run). Prints each failed
and each skipped test with its build, a skip with the reason its output
gives, and last one line: the verdict, ended by TEXT (who the suites ran
as) when given. Exits 0 only when nothing failed.
"""

import os
import re
import sys
import xml.etree.ElementTree as ElementTree

# "SKIPPED: why" is what our own scripts print before exiting with the skip
# code; GoogleTest writes "file:line: Skipped" and the reason on the lines
# after it.
OWN_SKIP = re.compile(r"^SKIPPED:\s*(.+)$", re.MULTILINE)
GTEST_SKIP = re.compile(r": Skipped\n((?:.+\n?)+)")
GTEST_SKIPPED_MARK = "[  SKIPPED ]"


def skip_reason(output, fallback):
    own = OWN_SKIP.search(output)
    if own:
        return own.group(1).strip()
    gtest = GTEST_SKIP.search(output)
    if gtest:
        reason = []
        for line in gtest.group(1).splitlines():
            if line.startswith("["):  # GoogleTest's own "[  SKIPPED ]", "[----------]"
                break
            reason.append(line.strip())
        if reason:
            return " ".join(reason)
    return fallback or "no reason given"


def read_suite(path):
    """(passed, [(name, reason)] skipped, [name] failed), or None without results."""
    if not os.path.isfile(path):
        return None
    try:
        root = ElementTree.parse(path).getroot()
    except ElementTree.ParseError:
        return None
    passed, skipped, failed = 0, [], []
    for case in root.iter("testcase"):
        name = case.get("name", "?")
        status = case.get("status", "")
        output = case.findtext("system-out") or ""
        skip = case.find("skipped")
        if case.find("failure") is not None or case.find("error") is not None or status == "fail":
            failed.append(name)
        elif skip is not None or status in ("notrun", "disabled"):
            skipped.append((name, skip_reason(output, skip.get("message") if skip is not None else "")))
        elif GTEST_SKIPPED_MARK in output:
            skipped.append((name, skip_reason(output, "")))
        else:
            passed += 1
    return passed, skipped, failed


def main(arguments):
    ran_as = ""
    if len(arguments) >= 2 and arguments[0] == "--ran-as":
        ran_as, arguments = arguments[1], arguments[2:]
    total_passed, total_skipped, total_failed = 0, 0, 0
    missing, per_build = [], []
    for argument in arguments:
        label, _, path = argument.partition("=")
        suite = read_suite(path)
        if suite is None:
            missing.append(label)
            continue
        passed, skipped, failed = suite
        for name in failed:
            print(f"[test] failed:  {name} ({label})")
        for name, reason in skipped:
            print(f"[test] skipped: {name} ({label}): {reason}")
        total_passed += passed
        total_skipped += len(skipped)
        total_failed += len(failed)
        per_build.append(f"{label} {passed + len(skipped) + len(failed)}")
    for label in missing:
        print(f"[test] failed:  the suite of {label} did not run (no results)")
    verdict = "FAILED" if total_failed or missing else "PASSED"
    total = total_passed + total_skipped + total_failed
    builds = ", ".join(per_build) if per_build else "none"
    print(f"[test] {verdict}: {total_passed} of {total} tests passed, {total_failed} failed, "
          f"{total_skipped} skipped (tests by build: {builds})"
          + (f"; no results from {', '.join(missing)}" if missing else "")
          + (f"; {ran_as}" if ran_as else ""))
    return 1 if verdict == "FAILED" else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

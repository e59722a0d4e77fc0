"""Reads an exported CSES week with PyYAML (a YAML 1.1 reader, unlike the
program's own) and prints every class's subject and start time, one class a
line. Any name or time that does not come back as a string is a failure."""

import sys

import yaml


def text(value, what):
    if not isinstance(value, str):
        sys.exit(f"{what} read back as {type(value).__name__}: {value!r}")
    return value


with open(sys.argv[1], encoding="utf-8") as f:
    week = yaml.safe_load(f)

for subject in week["subjects"]:
    text(subject["name"], "subject name")
for schedule in week["schedules"]:
    text(schedule["name"], "schedule name")
    for cls in schedule["classes"]:
        text(cls["end_time"], "end time")
        print(text(cls["subject"], "class subject"), text(cls["start_time"], "start time"))

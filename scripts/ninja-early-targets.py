#!/usr/bin/env python3
"""Prints the compile steps of a Ninja build that need nothing another build has yet to make.

    scripts/ninja-early-targets.py BUILD_DIR

Reads BUILD_DIR/build.ninja and prints, one a line, the outputs of its compile steps (C and C++
objects and precompiled headers) none of whose inputs, however indirectly, is missing without a
step of this build that makes it (another build's objects, there once that build is done).
Building them first lets a build go on while another one it takes objects from still builds: the
test script compiles the sanitized build this way beside the optimised one.
"""
import os
import re
import sys

ESCAPE = re.compile(r"\$(.)")


def paths(text):
    """The paths of a list of Ninja paths, with its escapes ($ , $:, $$) read."""
    parts, current, i = [], "", 0
    while i < len(text):
        c = text[i]
        if c == "$" and i + 1 < len(text):
            current += text[i + 1]
            i += 2
            continue
        if c == " ":
            if current:
                parts.append(current)
            current = ""
        else:
            current += c
        i += 1
    if current:
        parts.append(current)
    return parts


def split_unescaped(text, separator):
    """text cut at the first separator that no $ escapes, or (text, "")."""
    i = 0
    while i < len(text):
        if text[i] == "$":
            i += 2
            continue
        if text.startswith(separator, i):
            return text[:i], text[i + len(separator):]
        i += 1
    return text, ""


def build_statements(file_name):
    """Each build statement's text after "build " and the names of the variables it binds."""
    with open(file_name) as ninja:
        lines = ninja.read().replace("$\n", "").splitlines()
    for i, line in enumerate(lines):
        if line.startswith("build "):
            bound = set()
            for binding in lines[i + 1:]:
                if not binding.startswith(" "):
                    break
                bound.add(binding.split("=", 1)[0].strip())
            yield line[len("build "):], bound


def main():
    build = sys.argv[1]
    producer = {}
    for statement, bound in build_statements(os.path.join(build, "build.ninja")):
        outputs, rest = split_unescaped(statement, ":")
        rule, _, inputs = rest.strip().partition(" ")
        # CMake's stand-in step for a source file that another build generates runs nothing.
        if rule == "CUSTOM_COMMAND" and "COMMAND" not in bound:
            continue
        explicit, order_only = split_unescaped(inputs, "||")
        explicit, implicit = split_unescaped(explicit, "|")
        edge = (rule, paths(explicit) + paths(implicit) + paths(order_only))
        for output in paths(outputs.replace("|", " ")):
            producer[output] = edge

    waits = {}

    def waits_for_another_build(node):
        """Whether node, or anything it needs, is missing with nothing here to make it."""
        if node in waits:
            return waits[node]
        waits[node] = False  # a cycle would be Ninja's own error
        edge = producer.get(node)
        if edge is None:
            result = not os.path.exists(node if os.path.isabs(node) else os.path.join(build, node))
        else:
            result = any(waits_for_another_build(i) for i in edge[1])
        waits[node] = result
        return result

    sys.setrecursionlimit(100000)
    for output, (rule, inputs) in producer.items():
        if re.match(r"(C|CXX)_COMPILER__", rule) and not any(waits_for_another_build(i) for i in inputs):
            print(output)


if __name__ == "__main__":
    main()

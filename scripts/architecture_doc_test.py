#!/usr/bin/env python3
"""scripts/architecture-doc.py over a small fixture project: what the tables read out of CMake and the
sources, and when the check fails. Run: python3 scripts/architecture_doc_test.py"""

import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parent / "architecture-doc.py"

FILES = {
    "CMakeLists.txt": """
        include(cmake/Tables.cmake)
        add_library(project_warnings INTERFACE)
        add_subdirectory(src/store)
        add_subdirectory(tests)
    """,
    # A target made by a function: the function's name says where it came from.
    "cmake/Tables.cmake": """
        function(make_table target)
          add_library(${target} STATIC ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
          target_link_libraries(${target} PUBLIC store PRIVATE project_warnings)
        endfunction()
    """,
    "src/store/CMakeLists.txt": """
        # The store. (A comment with store(parentheses) in it.)
        add_library(store STATIC store.cpp)
        if(APPLE)
          target_sources(store PRIVATE host_mac.cpp)
        else()
          target_sources(store PRIVATE host_linux.cpp)
        endif()
        target_include_directories(store
          PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
          PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/internals)
        target_link_libraries(store PUBLIC ICU::uc PRIVATE project_warnings "$<$<BOOL:X>:extra>")
        add_library(store_internals INTERFACE)
        target_include_directories(store_internals INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/internals)
        target_link_libraries(store_internals INTERFACE store)
        foreach(flavour shipped testing)
          add_library(policy_${flavour} OBJECT policy.cpp)
        endforeach()
        make_table(store_table)
    """,
    "src/store/include/store/store.hpp": "#pragma once\n",
    "src/store/internals/store/seam.hpp": '#pragma once\n#include "deeper.hpp"\n',
    "src/store/internals/store/deeper.hpp": "#pragma once\n",
    "src/store/detail.hpp": "#pragma once\n",
    "src/store/mac_only.hpp": "#pragma once\n",
    "src/store/store.cpp": '#include "store/store.hpp"\n#include "store/seam.hpp"\n#include "detail.hpp"\n',
    "src/store/host_mac.cpp": '#include "mac_only.hpp"\n',
    "src/store/host_linux.cpp": "",
    "src/store/policy.cpp": "",
    "src/store/unused.hpp": "#pragma once\n",
    "tests/CMakeLists.txt": "add_library(test_fixtures STATIC fixtures.cpp)\n",
    "ui/src/app/AppShell.tsx": "export function AppShell() { useOuter(); useLatest(1); }\n",
    "ui/src/app/useOuter.ts": """
        /**
         * Outer work, once per window. The rest is detail
         * that the list leaves out.
         */
        export function useOuter() {
          // useForgotten() in a comment is no call.
          useInner();
          useLatest(2);
        }
    """,
    "ui/src/app/useInner.ts": "// The inner part of `useOuter`.\nexport function useInner() {}\n",
    "ui/src/app/useLatest.ts": "/** The latest value. */\nexport function useLatest<T>(value: T) { return value; }\n",
    "ui/src/app/useForgotten.ts": "/** Called by nobody. */\nexport function useForgotten() {}\n",
    "ui/src/app/useOuter.test.ts": "export function useNotAHook() {}\n",
    "docs/architecture.md": """
        # Architecture

        <!-- generated: libraries -->
        <!-- end generated -->

        Between the parts.

        <!-- generated: hooks -->
        <!-- end generated -->
    """,
}


class ArchitectureDoc(unittest.TestCase):
    def setUp(self) -> None:
        self.scratch = tempfile.TemporaryDirectory()
        self.root = Path(self.scratch.name)
        for name, text in FILES.items():
            path = self.root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(textwrap.dedent(text).lstrip("\n"), encoding="utf-8")
        self.doc = self.root / "docs" / "architecture.md"

    def tearDown(self) -> None:
        self.scratch.cleanup()

    def run_script(self, mode: str) -> subprocess.CompletedProcess:
        return subprocess.run([sys.executable, str(SCRIPT), mode, "--root", str(self.root)],
                              capture_output=True, text=True)

    def written(self) -> str:
        self.assertEqual(self.run_script("--write").returncode, 0)
        return self.doc.read_text(encoding="utf-8")

    def row(self, document: str, target: str) -> str:
        rows = [line for line in document.splitlines() if line.startswith(f"| `{target}` |")]
        self.assertEqual(len(rows), 1, document)
        return rows[0]

    def test_the_library_table_tells_each_target_of_src_as_cmake_makes_it(self) -> None:
        document = self.written()
        self.assertEqual(
            self.row(document, "store"),
            "| `store` | static | `store/include/`: `store/store.hpp` | `detail.hpp`, `internals/store/deeper.hpp`, "
            "`internals/store/seam.hpp`, `mac_only.hpp` | public: `ICU::uc` |")
        self.assertIn("tests only: `store`'s private folder", self.row(document, "store_internals"))
        self.assertIn("| `policy_shipped` | object |", document)
        self.assertIn("| `policy_testing` | object |", document)
        self.assertIn("| `store_table` | static (by `make_table`) | – | – | public: `store` |", document)
        # Only src/: the root's and the tests' targets are no library of the program.
        self.assertNotIn("test_fixtures", document)
        self.assertNotIn("`project_warnings`", document)
        self.assertNotIn("unused.hpp", document)

    def test_the_hook_list_nests_each_hook_under_its_caller_with_its_first_sentence(self) -> None:
        document = self.written()
        hooks = document[document.index("<!-- generated: hooks -->"):].splitlines()[1:6]
        self.assertEqual(hooks, [
            "- `useLatest` (useLatest.ts; also in `useOuter`): The latest value.",
            "- `useOuter` (useOuter.ts): Outer work, once per window.",
            "  - `useInner` (useInner.ts): The inner part of `useOuter`.",
            "- `useForgotten` (useForgotten.ts; called by no hook of the window): Called by nobody.",
            "<!-- end generated -->",
        ])

    def test_the_check_passes_on_a_current_document_and_names_the_stale_part(self) -> None:
        document = self.written()
        self.assertEqual(self.run_script("--check").returncode, 0)
        self.doc.write_text(document.replace("Outer work", "Old work"), encoding="utf-8")
        checked = self.run_script("--check")
        self.assertEqual(checked.returncode, 1)
        self.assertIn("the page's hook list no longer matches the tree", checked.stderr)
        self.assertNotIn("library table", checked.stderr)
        # The check never writes.
        self.assertIn("Old work", self.doc.read_text(encoding="utf-8"))

    def test_a_new_target_makes_the_table_stale(self) -> None:
        self.written()
        with open(self.root / "src/store/CMakeLists.txt", "a", encoding="utf-8") as cmake:
            cmake.write("add_library(store_extra STATIC store.cpp)\n")
        checked = self.run_script("--check")
        self.assertEqual(checked.returncode, 1)
        self.assertIn("the library table no longer matches the tree", checked.stderr)

    def test_a_hook_without_a_comment_is_refused_by_name(self) -> None:
        self.written()
        (self.root / "ui/src/app/useBare.ts").write_text("export function useBare() {}\n", encoding="utf-8")
        checked = self.run_script("--check")
        self.assertEqual(checked.returncode, 1)
        self.assertIn("ui/src/app/useBare.ts: useBare has no comment before it", checked.stderr)

    def test_a_document_without_the_markers_is_refused(self) -> None:
        self.doc.write_text("# Architecture\n", encoding="utf-8")
        for mode in ("--check", "--write"):
            checked = self.run_script(mode)
            self.assertEqual(checked.returncode, 1)
            self.assertIn("has no '<!-- generated: libraries -->'", checked.stderr)


if __name__ == "__main__":
    unittest.main()

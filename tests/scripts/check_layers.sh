#!/usr/bin/env bash
# scripts/check-layers on a small tree of its own: three layers declared in their folders'
# CMakeLists.txt, a part of a folder, the documents' table and Layout. The tree as made passes;
# each fault made in a copy of it (an include of a layer not used, of a part's folder beside the
# part, a use of no layer, a cycle, a row or a Layout line that does not follow the lines) fails
# and names the place.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_tree() { # DIR: the tree that passes
    local t=$1
    mkdir -p "$t/scripts" "$t/src/base" "$t/src/io" "$t/src/app" "$t/tools/show" "$t/docs"
    cp "$script" "$t/scripts/check-layers"
    echo 'brenk_layer(base TARGET b)' >"$t/src/base/CMakeLists.txt"
    # shellcheck disable=SC2016 # a CMake variable, written as it is
    printf '%s\n' 'brenk_layer(io:names TARGET n FILES names.hpp names.cpp USES base)' \
        '# brenk_layer(commented TARGET x USES nothing)' \
        'brenk_layer(io TARGET i' '            USES io:names base LINKS ${SOME_LIB})' \
        >"$t/src/io/CMakeLists.txt"
    echo 'brenk_layer(app TARGET a USES io)' >"$t/src/app/CMakeLists.txt"
    echo 'brenk_layer(show TARGET s EXECUTABLE USES io:names)' >"$t/tools/show/CMakeLists.txt"
    echo '#pragma once' >"$t/src/base/error.hpp"
    printf '#include "base/error.hpp"\n' >"$t/src/io/names.hpp"
    printf '#include "io/names.hpp"\n#include <string>\n' >"$t/src/io/names.cpp"
    printf '#include "io/names.hpp"\n#include "base/error.hpp"\n' >"$t/src/io/files.hpp"
    printf '#include "io/files.hpp"\n#include "base/error.hpp"\n#include "gtest/gtest.h"\n' \
        >"$t/src/app/main.cpp"
    printf '#include "io/names.hpp"\n#include "base/error.hpp"\n' >"$t/tools/show/main.cpp"
    cat >"$t/docs/ARCHITECTURE.md" <<'DOC'
| layer | folder | what it holds | uses |
|---|---|---|---|
| `app` | `src/app` | the program | `io` |
| `show` | `tools/show` | a tool | `io:names` |
| `io` | `src/io` | files | `io:names`, `base` |
| `io:names` | `src/io` (`names`) | names | `base` |
| `base` | `src/base` | errors | nothing |
DOC
    # shellcheck disable=SC2016 # the Markdown's backquotes
    printf '# x\n\n## Layout\n\n`src/app`, `src/io`, `src/base` and `tools/show`.\n' >"$t/README.md"
}

failures=0
case_number=0
expect() { # STATUS WANTED DESCRIPTION MENDING-COMMAND: the check's status, a line it prints
    local status=0 t="$work/case$((case_number += 1))"
    make_tree "$t"
    (cd "$t" && eval "$4")
    python3 "$t/scripts/check-layers" >"$t.out" 2>&1 || status=$?
    if [[ $status -ne $1 ]] || { [[ -n $2 ]] && ! grep -qF -- "$2" "$t.out"; }; then
        echo "FAIL: $3: status $status (wanted $1), output:"
        cat "$t.out"
        failures=1
    fi
}
expect 0 "" "the tree as made" "true"
expect 1 'src/io/files.hpp:3: #include "app/main.hpp"  (io does not use app)' \
    "an include of a layer above" 'echo "#pragma once" >src/app/main.hpp; echo "#include \"app/main.hpp\"" >>src/io/files.hpp'
expect 1 'src/io/names.cpp:3: #include "io/files.hpp"  (io:names does not use io)' \
    "a part including its folder's layer" 'echo "#include \"io/files.hpp\"" >>src/io/names.cpp'
expect 1 'tools/show/main.cpp:3: #include "io/files.hpp"  (show does not use io)' \
    "a tool including more of a folder than the part it uses" 'echo "#include \"io/files.hpp\"" >>tools/show/main.cpp'
expect 1 "app uses nosuch, which is no layer" "a use of no layer" \
    'echo "brenk_layer(app TARGET a USES io nosuch)" >src/app/CMakeLists.txt'
expect 1 "uses a layer that uses it" "a cycle" \
    'echo "brenk_layer(base TARGET b USES app)" >src/base/CMakeLists.txt'
expect 1 "io is declared again" "a layer declared twice" \
    'echo "brenk_layer(io TARGET j USES base)" >>src/app/CMakeLists.txt'
expect 1 "src/stray/x.cpp:1: not in any layer" "a source in no layer" \
    'mkdir src/stray && touch src/stray/x.cpp'
expect 1 "docs/ARCHITECTURE.md:5: io uses \`io:names\`, \`base\`" "a row naming other uses" \
    "sed -i 's/| files | \`io:names\`, \`base\` |/| files | \`base\` |/' docs/ARCHITECTURE.md"
expect 1 "no row for the layer show" "a layer with no row" \
    "sed -i '/^| \`show\`/d' docs/ARCHITECTURE.md"
expect 1 "a row for gone, which is no layer" "a row of no layer" \
    "echo '| \`gone\` | \`src/gone\` | x | nothing |' >>docs/ARCHITECTURE.md"
expect 1 "README.md: the Layout does not name \`tools/show\`" "a Layout without a folder" \
    "sed -i 's/ and \`tools\\/show\`//' README.md"
exit $failures

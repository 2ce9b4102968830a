#!/usr/bin/env bash
# scripts/check-commits on a repository of its own: the commits a branch adds over its
# upstream, or over main, are checked, and only those; a message with a subject or a body line
# over 72 characters, or no blank line after the subject, fails it, and the history below
# stays out of the check. Exit 77 (skipped) where git is not installed.
set -euo pipefail
command -v git >/dev/null || exit 77
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/repo/scripts"
cp "$script" "$work/repo/scripts/check-commits"
chmod +x "$work/repo/scripts/check-commits"
cd "$work/repo"
export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@example.org GIT_COMMITTER_NAME=t \
    GIT_COMMITTER_EMAIL=t@example.org GIT_CONFIG_NOSYSTEM=1 HOME=$work
git init -q -b main
long=$(printf 'x%.0s' {1..73})
exactly=$(printf 'é%.0s' {1..72}) # 72 characters, 144 bytes
commit() { git commit -q --allow-empty -m "$1"; }
failures=0
expect() { # STATUS DESCRIPTION: the check's status must be STATUS
    local status=0
    scripts/check-commits >"$work/out" 2>&1 || status=$?
    if [[ $status -ne $1 ]]; then
        echo "FAIL: $2: status $status, not $1"
        cat "$work/out"
        failures=1
    fi
}
commit "$long"   # old history on main, never checked
expect 0 "main itself has nothing over main"
git checkout -q -b topic
commit "$exactly"$'\n\n'"$exactly"
expect 0 "72 characters of two bytes each are within the limit"
commit "A subject"$'\n\n'"$long"
expect 1 "a body line of 73 characters"
git reset -q --hard HEAD~1
commit "$long"
expect 1 "a subject of 73 characters"
git reset -q --hard HEAD~1
commit "A subject"$'\n'"a second line that is not blank"
expect 1 "no blank line after the subject"
git reset -q --hard HEAD~1
# With an upstream, the commits over it are checked, not those over main.
git branch -q base
git branch -q --set-upstream-to=base
expect 0 "nothing over the upstream"
git checkout -q main
commit "A subject"$'\n\n'"$long"
git checkout -q topic
git merge -q --no-edit main
expect 1 "a commit merged in from main that its upstream does not hold"
git branch -q --unset-upstream
expect 0 "over main, what came from main is not this branch's"
exit $failures

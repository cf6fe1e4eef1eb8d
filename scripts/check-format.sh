#!/bin/bash
# Checks the C and C++ files a change touches against the repository's
# .clang-format: those of the last commit (against its first parent; every
# file for a first commit) and those changed since, staged, unstaged or new.
# On a fresh clone that is the last commit's files. With CHECK_FORMAT_BASE set
# to a commit, every file changed since that commit instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if ! command -v clang-format >/dev/null; then
    echo "check-format: clang-format is missing (scripts/apt-packages.txt lists it)" >&2
    exit 1
fi
if ! git rev-parse --verify -q HEAD >/dev/null 2>&1; then
    echo "check-format: not a git checkout with a commit, nothing to compare: formatting not checked" >&2
    exit 0
fi

changed() {
    if [ -n "${CHECK_FORMAT_BASE:-}" ]; then
        git diff --name-only --diff-filter=ACMR "$CHECK_FORMAT_BASE"
    elif git rev-parse --verify -q HEAD~1 >/dev/null; then
        git diff --name-only --diff-filter=ACMR HEAD~1 HEAD
    else
        git ls-tree -r --name-only HEAD
    fi
    git diff --name-only --diff-filter=ACMR HEAD
    git ls-files --others --exclude-standard
}

mapfile -t files < <(changed | grep -E '\.(c|cc|cpp|h|hpp|mm)$' | sort -u)
present=()
for f in "${files[@]}"; do
    [ -f "$f" ] && present+=("$f")
done
if [ ${#present[@]} -eq 0 ]; then
    echo "check-format: no C or C++ file changed"
    exit 0
fi
if ! clang-format --dry-run -Werror "${present[@]}"; then
    echo "check-format: format these with: clang-format -i <file> (the repository's .clang-format)" >&2
    exit 1
fi
echo "check-format: ${#present[@]} changed file(s) formatted"

# Sourced by every test stage right after `set -euo pipefail`: a command whose
# failure ends the stage names itself, its line and its status, so that no
# stage stops without a word (a program whose output went to a file that the
# stage's cleanup then removed said nothing at all). Failures a stage tests
# for or handles (if, ||, &&, !) are not reported.
set -E
trap 'stage_failed=$?; echo "$(basename "$0"): line $LINENO: \"$BASH_COMMAND\" failed with status $stage_failed" >&2' ERR

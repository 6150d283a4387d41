# Sourced by every test stage right after `set -euo pipefail`: a command whose
# failure ends the stage names itself, its line and its status, so that no
# stage stops without a word (a program whose output went to a file that the
# stage's cleanup then removed said nothing at all). Failures a stage tests
# for or handles (if, ||, &&, !) are not reported, nor those inside a
# subshell, a background job or a filter such as `2> >(grep -v ...)`: what
# ends the stage is the command of the stage's own shell they belong to.
set -E
trap 'stage_failed=$?; [ "$BASH_SUBSHELL" -ne 0 ] || echo "$(basename "$0"): line $LINENO: \"$BASH_COMMAND\" failed with status $stage_failed" >&2' ERR

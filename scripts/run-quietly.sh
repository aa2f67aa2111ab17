# Sourced by the scripts that build: run_quietly COMMAND... keeps the command's output to
# itself when it works and prints all of it (Ninja prints compiler errors on standard output)
# with the failed command when it does not, then ends the script.
run_quietly() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "$(basename "$0"): failed: $*" >&2
    exit 1
  fi
  rm -f "$log"
}

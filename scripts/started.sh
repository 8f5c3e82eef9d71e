# Sourced by the scripts that start processes for a run: they add each one's
# pid to pids, and `trap 'end_started "$folder"' EXIT` ends them all and
# removes the run's folder, however the script ends.
pids=()
end_started() {
  # In reverse: the program first, while its display still stands.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$1"
}

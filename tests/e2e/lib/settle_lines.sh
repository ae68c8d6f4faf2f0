# Sourced by the overview tests, which define title_line (the line count the progress
# shows). settle_lines waits until that count has stood still for a second (the program
# has taken the bytes that were on their way), at most 15 s.
settle_lines() {
  local i last now still=0
  last=$(title_line)
  for ((i = 0; i < 60 && still < 4; i++)); do
    sleep 0.25
    now=$(title_line)
    if [ "$now" = "$last" ]; then ((still += 1)); else still=0; fi
    last=$now
  done
}

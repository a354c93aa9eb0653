# Sourced by the screenshot scripts: `start_xvfb WIDTHxHEIGHT` starts a
# private X server at 96 dpi on a free-looking display number, sets
# $display and $xvfb (its pid, for the caller's cleanup) and returns once the
# server answers (or after 5 s, when the caller's X clients will say why).
start_xvfb() {
  display=":$((100 + RANDOM % 800))"
  Xvfb "$display" -screen 0 "${1}x24" -dpi 96 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 0
}

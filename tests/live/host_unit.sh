# The window host's parts that need no display: key places, the clock, the
# layout of the picture, and the host's key and frame hand-over between threads.
source "$(dirname "$0")/common.bash"
build_driver
"$DRIVER" unit

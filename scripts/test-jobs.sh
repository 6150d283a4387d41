# Sourced by test.sh and the sanitizer stages: how many tests ctest runs at
# once. Most tests drive whole runs against the simulator in real time and
# spend them asleep (a main-build run used about a fifth of two cores at two
# jobs), so the level is a multiple of the cores, not the cores alone.
# TEST_JOBS overrides it.
TEST_JOBS=${TEST_JOBS:-$(($(nproc) * 3))}

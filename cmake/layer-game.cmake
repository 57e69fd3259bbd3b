# Float timers of the simulation must not be fused into FMA, so that the same
# seed gives the same day on every machine.
target_compile_options(${name} PRIVATE -ffp-contract=off)

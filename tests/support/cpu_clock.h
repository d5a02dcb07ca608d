#pragma once

// CPU time of the calling thread, in seconds: a hang guard that a loaded
// machine does not trip, as it stretches wall time but not this.
double ThreadCpuSeconds();

// SIGINT and SIGTERM as the capture tool takes them: noted, never fatal, so that a run that
// is stopped removes what it started before it ends, and waits for every child it started.
#pragma once

#include <csignal>

// The exit status of an interrupted run, as a shell gives it for SIGINT.
constexpr int InterruptedStatus = 128 + SIGINT;

// Called by the tool (and each worker) at its start: from now on SIGINT and SIGTERM only
// set the flag below, and interrupt blocking calls (no restart), which then look at it.
void CaptureCatchInterrupts();
// Called by the tool, the headless host and its music; true once SIGINT or SIGTERM came.
bool CaptureInterrupted();

// SIGINT and SIGTERM as the capture tool takes them: noted, never fatal, so that a run that
// is stopped removes what it started before it ends, and waits for every child it started.
#pragma once

// Called by the tool (and each worker) at its start: from now on SIGINT and SIGTERM only
// set the flag below, and interrupt blocking calls (no restart), which then look at it.
void CaptureCatchInterrupts();
// Called anywhere in the tool; true once SIGINT or SIGTERM came.
bool CaptureInterrupted();

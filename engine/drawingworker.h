// The drawing process: the reading program started with kDrawArgument holds the window's
// document for as long as it is open and draws its pages on request (drawingprotocol.h) into
// memory it shares with the window, under the reading's address-space limit and sandbox, so that
// a page whose drawing trips a fault in the parser takes down only this process.
#pragma once

inline constexpr char kDrawArgument[] = "--draw";
// Followed by abort:N, hang:N, spin:N or memory:N: the process aborts, hangs, spins or exhausts
// its address space when asked for page N (0-based), so that tests can see the window survive it;
// slowload:MS: the document takes MS milliseconds more to load.
inline constexpr char kDrawFaultArgument[] = "--draw-fault";
// Followed by N: the CPU seconds each drawing may take, from when the process begins it; the
// loading of the document at the start has as many.
inline constexpr char kDrawCpuArgument[] = "--draw-cpu-seconds";

bool IsDrawingWorker(int argc, char** argv);
int DrawingWorkerMain(int argc, char** argv);

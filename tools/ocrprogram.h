// korvatelle-text's character recognition runs in a program of its own, korvatelle-text-ocr, so
// that the other commands never load the recognition engine and the libraries it brings.
#pragma once

// Replaces this process with korvatelle-text-ocr, given argv as it is; returns only when that
// program cannot be started, after saying so on stderr, with status 1.
int RunOcrProgram(char** argv);

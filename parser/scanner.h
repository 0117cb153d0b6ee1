// The script scanner: tokens from the file in yyin, the line counter and the fatal-error exit.
#pragma once

#include <cstdio>

extern FILE* yyin;
extern char* yytext;
extern int yyleng;
// The current script line, 1-based; advanced only by the scanner.
extern int scrLineno;

// The next token's code (the parser's token numbers), 0 at the end of input.
int yylex();
void yyrestart(FILE* file);
int yylex_destroy();

// Called with the message of a fatal scanner error before the message goes to standard error and
// the process exits with status 2. A hook that throws keeps the process alive (the fuzz harness).
extern void (*scannerFatalHook)(const char* message);

// Starts scanning file with nothing left of an earlier input; the scanner closes the file at its end.
void ScannerOpen(FILE* file);
// Closes the input if it is still open and frees every buffer, for a scan that stopped early.
void ScannerClose();

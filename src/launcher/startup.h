// The start-up: everything between the OS handing over and launcher_main.
#pragma once

// Prepares the runtime, reads the command line and environment, runs the
// launcher's entry and ends the process. Never returns.
[[noreturn]] void launch_process();

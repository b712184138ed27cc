// How the browser calls the loop's passes, one at a time.
#pragma once

// Starts calling passes, from the browser's event loop, until the program exits.
void startpasses();

// Marks the names that the shared library exports; everything else stays hidden.
#pragma once

#define LUMESSE_EXPORT __attribute__((visibility("default")))

// A helper member of an exported class: it stays out of the library's export table.
#define LUMESSE_HIDDEN __attribute__((visibility("hidden")))

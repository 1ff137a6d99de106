// Marks the names that the shared library exports; everything else stays hidden.
#pragma once

#define LUMESSE_EXPORT __attribute__((visibility("default")))

/* Preloaded into one short run of the program to prove that the leak check still
 * fails when something really leaks: one block whose only pointer is dropped. */
#include <stdlib.h>

static void* volatile kept;

__attribute__((constructor)) static void plant_leak(void) {
  kept = malloc(48);
  kept = NULL;
}

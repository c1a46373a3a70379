#include "app/application.h"

int main() { return tessellon::run_host(); }

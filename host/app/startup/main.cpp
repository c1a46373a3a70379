#include "app/startup/application.h"

int main() { return tessellon::run_host(); }

// The control of no_toolkit_test: linked with the toolkit, of which it uses
// nothing, as a layer below the windows would be if it named the toolkit on
// its link line by mistake.

int main() { return 0; }

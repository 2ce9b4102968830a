// brenk-report: the report generator on the Linux host. (The command line and host wiring are
// filled in with the host layer.)
int main() { return 0; }

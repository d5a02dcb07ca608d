// A crossing no include case sees: the headless start declaring a rule of the
// desktop program itself instead of including its header.
int PriorityIndex(int thPr);

int PlantedCrossing() { return PriorityIndex(1); }

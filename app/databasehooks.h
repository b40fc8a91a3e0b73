#pragma once
// The database explorer joined to the program: the SQL panel's form made when the panel is
// first shown, and its connections written as the program ends.
class TLarkwell;

// Before the commands connect (the panel's command follows its registered form).
void InstallDatabaseHooks(TLarkwell& Window);
// As the program ends: the explorer writes its connections (a list it never read stays as
// stored).
void FinishDatabase();

#pragma once
// Base classes shared by the editor family.

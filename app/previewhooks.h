#pragma once
// The documents' live preview joined to the program: every document window gets its preview,
// and the commands and services that reach previews (refresh, the preview options, the CSS rule
// at the caret, preview copies for outside browsers and compare tools) are given theirs.
class TDataActions;
class TLarkwell;

// Before the application object: the engine's settings that must come first (the engine's
// sandbox cannot run for the root user; NoGpu: the pages are drawn without the GPU).
void PreparePreviewEngine(bool NoGpu = false);
// After the document windows' own set-up hooks and before the commands are connected.
void InstallPreviewHooks(TLarkwell& Window, TDataActions& Actions);

#pragma once
// The enumerations ("TDocType", "TCodeType", ...) and the global functions (regular expressions,
// message boxes, running programs and PHP, file names and text files, locale formats, the
// custom sort) every plug-in's engine receives.
class TPluginScript;

void RegisterScriptEnumerations(TPluginScript& PS);
void RegisterGlobalFunctions(TPluginScript& PS);

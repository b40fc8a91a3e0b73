#pragma once
// What the model is told besides the conversation: the system prompt that opens a new
// conversation, and the definitions of the tools it may call, in the two forms the engines take
// (function style, and name/input_schema style for the Claude family), both generated from one
// table and filtered by the person's tool permissions.
#include "assistant/airequestqueue.h"

#include <QString>

struct TProjectFolder;

// The nine tool definitions as compact JSON arrays.
QString FunctionStyleToolsJson();
QString InputSchemaStyleToolsJson();
// The list for Engine's style (empty for an engine without tools).
QString ToolListForEngine(const QString& Engine);

// The tools of List (a JSON array text) that the permission settings allow, in their order;
// empty when every permission is 0; List itself when it is not a JSON array.
QString FilterToolsByPermission(const QString& List, const QString& Engine);

// The system prompt of a new conversation.
QString BuildSystemPrompt(int Action, bool UseTools, const TPromptMetaAnalysisResult& Meta,
                          const QString& Tools, const TProjectFolder& Project,
                          const QString& Prompt);

// Names of a code type (at the caret) and of a document type; empty for others.
QString CodeTypeName(int CodeType);
QString DocTypeName(int DocType);

#pragma once
// The task's XML document: the service's public schema, the subset that
// TTaskDefinition models. Kinds of triggers and actions we do not model, and
// child elements of known kinds beyond the modelled ones, are kept as element
// trees and written back. No state; any thread.
#include <QString>

#include "scheduler/task_definition.h"

// Parses Xml into Def. False, with Def untouched and Error set, for a text that
// is not a task document: not well-formed, truncated, another root element, a
// document type declaration (entities are never expanded), values the schema
// does not allow, or nesting deeper than any task needs.
bool ReadTaskXml(const QString& xml, TTaskDefinition& def, QString& error);

// The document of Def (UTF-8 declaration, two-blank indent). False with Error
// set when a text holds a character an XML document cannot carry (control
// characters, unpaired surrogates of undecodable file-name bytes): such a task
// could not be read back.
bool WriteTaskXml(const TTaskDefinition& def, QString& xml, QString& error);

// The automation provider over Qt objects: a dispatch interface that reaches
// an object's properties and its public invokable methods and slots (those
// of QObject itself left out) through its meta-object, by name without
// regard to ASCII case.
//
// Values cross as integers, Booleans, doubles, texts and objects (a QObject
// result is an automation value of its own); a value the member's type does
// not take raises "Type mismatch". A destroyed object answers every call with
// an automation error.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "script/RAI2Automation.h"

class QObject;

// A dispatch over Object; it owns the object when Owned.
std::shared_ptr<IRAI2Dispatch> QtDispatch(QObject* object, bool owned = false);

// Registers an automation class whose objects Factory makes; the automation
// value owns each object made.
void RegisterQtAutomationClass(const std::string& className, std::function<QObject*()> factory);

// QxvRuleCall.h - calling the chain of a rule statement through IDispatch,
// as a script engine does, and the texts of codes and answers.
//
// The host's `run` and `lists` and the in-memory member-list service run
// statements of rule files read by QxvRuleFile.h through this one path, so
// that they pass arguments alike: literals as VARIANTs of their own type,
// `Array(...)` as a script's array variable (a VARIANT by reference to a
// VARIANT that holds a one-dimensional array of VARIANTs from 0 by
// reference), and an inner `QX.` call by its answer, called first.
#pragma once

#include <string>
#include <vector>

#include "QxPlatform.h"
#include "QxvRuleFile.h"

// Calls the links of a chain on qx: each by GetIDsOfNames and Invoke (method
// or property get, the arguments last first); every link but the last must
// answer an object. True with the last link's answer in *result, which the
// caller clears; false with *result VT_EMPTY and *failure saying why: the
// method's code and meaning, or what did not fit. *hr is the failing code
// (the method's own, or Invoke's), S_OK after a success. A lack of memory for
// the texts throws std::bad_alloc, with *result VT_EMPTY and nothing held.
bool QxvCallChain(IDispatch* qx, const std::vector<QxvRuleCall>& chain, VARIANT* result, std::string* failure,
                  HRESULT* hr = nullptr);
// The same for a chain that starts from `start`, named `startName` in
// messages (a variable that a Set line gave an object). With byReference the
// arguments are script variables passed by reference, as a script passes
// its variables, and *afterwards receives their values after the last call,
// in script order, so that the outputs a method writes into them show. Inner
// calls start from qx.
bool QxvCallChainFrom(IDispatch* qx, IDispatch* start, const std::string& startName, bool byReference,
                      const std::vector<QxvRuleCall>& chain, VARIANT* result, std::string* failure, HRESULT* hr,
                      std::string* afterwards);

// An answer as the host prints it: a number, True or False, a text in quotes
// (a null text as ""), an array as Array(...) of its elements.
std::string QxvRuleValueText(const VARIANT& v);
// A number as the host prints it: the shortest text that reads back the
// same, "no data" for the no-data value (all 64 bits set).
std::string QxvRuleNumberText(double d);

// "S_OK", "QXV_E_BAD_YEAR (0x80042810)" or the number alone.
std::string QxvHostHrText(HRESULT hr);
// A refusal as the user reads it: the code's name and number with its
// one-line meaning from the code table, "E_INVALIDARG (0x80070057): an
// argument is not valid ...", the short form for a success, and the number
// alone for an unknown code.
std::string QxvHostRefusalText(HRESULT hr);

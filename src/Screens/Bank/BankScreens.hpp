#pragma once
// The screens the bank list pushes onto its navigation stack.
#include <QString>
#include <QWidget>

#include "Persistence/BankRecords.hpp"

namespace brevanto {

struct BankEnvironment;

QWidget* makeBankTransactionDetailScreen(const BankEnvironment& environment, const BankTransactionRecord& record);
// "Transactie" or the counterparty.
QString bankTransactionDetailTitle(const BankTransactionRecord& record);
class Navigator;
QWidget* makeBankAccountsScreen(const BankEnvironment& environment, Navigator& navigator);
QWidget* makeBankRulesScreen(const BankEnvironment& environment);

}  // namespace brevanto

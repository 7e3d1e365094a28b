#pragma once
// The screens the bank list pushes onto its navigation stack.
#include <QString>
#include <QWidget>

#include "Persistence/BankRecords.hpp"

namespace brevanto {

class BankEnvironment;

QWidget* makeBankTransactionDetailScreen(BankEnvironment& environment, const BankTransactionRecord& record);
// "Transactie" or the counterparty.
QString bankTransactionDetailTitle(const BankTransactionRecord& record);
class Navigator;
QWidget* makeBankAccountsScreen(BankEnvironment& environment, Navigator& navigator);
QWidget* makeBankRulesScreen(BankEnvironment& environment);

}  // namespace brevanto

/*
 * Leads a new account through four numbered steps and a closing page, with one page widget in use
 * at a time. showStep builds the page that belongs to step_ and hands it callbacks: success or a
 * skip ends in advance, the "Later doen" button in skipToDone, and the closing page in finish.
 * Pages start their own server work and get the answer later, so step_ moves on the result rather
 * than on the click of the main button. While a request is out, a flag in the page shuts its main
 * button and is cleared again in the reply. At the end the last step is reported before the
 * sign-in is completed.
 */
#include "Screens/Shell/OnboardingWizard.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

#include "App/AppEnvironment.hpp"
#include "App/BackgroundServices.hpp"
#include "Screens/Shell/RegisterScreen.hpp"
#include "Screens/Shell/ShellLook.hpp"
#include "Screens/Shell/ShellTasks.hpp"
#include "Screens/Shell/ShellWidgets.hpp"
#include "Screens/Shell/TermsSheet.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/OnboardingStepper.hpp"
#include "UI/SectionHeader.hpp"
#include <algorithm>

namespace brevanto::shell {

namespace Spacing = ui::BrevantoTokens::Spacing;

namespace {

// The shared page of the four steps: a scrolling column, 520 wide at most.
QVBoxLayout* stepPage(QWidget* page, const QString& heading, const QString& explanation) {
    auto column = centeredColumn(page, 520, Spacing::lg, Spacing::xl, true, false);
    auto* title = label(heading, TextStyle::title, ColorRole::ink);
    auto* text = label(explanation, TextStyle::bodySm, ColorRole::inkMuted);
    text->setWordWrap(true);
    ui::layout::Column{title, text}.appendTo(column.content);
    // The caller appends to this layout, so its sections and buttons land under the heading in the
    // order they are added.
    return column.content;
}

// A titled group of fields under the step's text.
FieldGroup* fieldSection(QVBoxLayout* content, const QString& title) {
    using ui::layout::Column, ui::layout::Gap;
    auto* header = new ui::SectionHeader(title);
    auto* group = new FieldGroup;
    content->addLayout(Column{Gap(Spacing::sm), header, group}.create());
    return group;
}

// The first control of a page takes the keyboard once the page is on screen.
void focusWhenShown(QWidget* widget) {
    // A zero timer fires once control is back in the event loop, after the constructor and
    // showStep's show(); asking for focus directly would come before the page is in place. The
    // widget is also the timer's context, so nothing runs if it is deleted first.
    QTimer::singleShot(0, widget, [widget] { widget->setFocus(Qt::OtherFocusReason); });
}

QAbstractButton* mainButton(const QString& text, const char* name) {
    auto* button = primaryButton(text);
    // The object name stays fixed while the visible text changes to "Bezig…" and back, so code
    // that looks the button up must use the name.
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumHeight(ui::BrevantoTokens::Size::largeButton);
    return button;
}

// Step 0: creates the organisation from the form. It offers neither a skip nor a later button, so
// the page itself leads on only through a successful createOrganization.
class CompanyStep final : public QWidget {
public:
    CompanyStep(AppEnvironment& environment, std::function<void()> onDone, QWidget* parent)
        : QWidget(parent), environment_(environment), onDone_(std::move(onDone)) {
        setObjectName(QStringLiteral("onboardingCompanyStep"));
        auto* content = stepPage(this, QStringLiteral("Welkom bij Brevanto"),
                                 QStringLiteral("Vul je bedrijfsgegevens in — deze verschijnen op je facturen. Daarna kun "
                                                "je meteen aan de slag."));
        auto section = [&](const QString& title) { return fieldSection(content, title); };
        auto* company = section(QStringLiteral("Bedrijf"));
        company_ = company->addField(QStringLiteral("Bedrijfsnaam"), QStringLiteral("Mijn Onderneming"), QStringLiteral("company"));
        kvk_ = company->addField(QStringLiteral("KvK-nummer"), QStringLiteral("optioneel"), QStringLiteral("kvk"));
        vat_ = company->addField(QStringLiteral("BTW-nummer"), QStringLiteral("optioneel"), QStringLiteral("vat"));
        auto* name = section(QStringLiteral("Jouw naam"));
        firstName_ = name->addField(QStringLiteral("Voornaam"), {}, QStringLiteral("firstName"));
        lastName_ = name->addField(QStringLiteral("Achternaam"), {}, QStringLiteral("lastName"));
        auto* address = section(QStringLiteral("Adres"));
        street_ = address->addField(QStringLiteral("Straat + huisnummer"), QStringLiteral("optioneel"), QStringLiteral("street"));
        postal_ = address->addField(QStringLiteral("Postcode"), QStringLiteral("optioneel"), QStringLiteral("postal"));
        city_ = address->addField(QStringLiteral("Plaats"), QStringLiteral("optioneel"), QStringLiteral("city"));
        auto* terms = section(QStringLiteral("Voorwaarden"));
        auto* read = new ui::PlainButton(Spacing::sm);
        read->setObjectName(QStringLiteral("readTerms"));
        read->setCursor(Qt::PointingHandCursor);
        read->add(label(QStringLiteral("Lees de voorwaarden"), TextStyle::bodySm, ColorRole::ink), 1);
        read->add(new ui::TokenIconView(ui::BrevantoIcon::chevronRight, 14, ui::BrevantoTokens::Colors::fgSubtle));
        read->setAccessibleName(QStringLiteral("Lees de voorwaarden"));
        terms->addRow(read);
        // The toggle with its label wrapped over as many lines as it needs.
        using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Row, ui::layout::Stretch,
            ui::layout::Stretched;
        auto* acceptRow = new QWidget;
        accept_ = new QCheckBox;
        accept_->setObjectName(QStringLiteral("acceptTerms"));
        auto* acceptText = label(QStringLiteral("Ik ga akkoord met de algemene voorwaarden en de privacyverklaring."),
                                 TextStyle::bodySm, ColorRole::ink);
        acceptText->setWordWrap(true);
        acceptText->setBuddy(accept_);
        // The box has no text of its own because a QCheckBox does not wrap its label; the separate
        // label's text is repeated here so that assistive tools can still name the box.
        accept_->setAccessibleName(acceptText->text());
        // Its insets are the settings row's (addRow).
        Row{Gap(Spacing::sm), Aligned(accept_, Qt::AlignTop), Stretched(acceptText)}.attachTo(acceptRow);
        terms->addRow(acceptRow);
        alert_ = new Alert(ui::SemanticTone::danger);
        submit_ = mainButton(QStringLiteral("Aanmaken en aan de slag"), "createOrganization");
        Column{alert_, submit_, Stretch}.appendTo(content);
        // Keyboard order: the fields top to bottom, the toggle, the button.
        QWidget* order[] = {company_, kvk_, vat_, firstName_, lastName_, street_, postal_, city_, accept_, submit_};
        // setTabOrder links two widgets at a time, so ten widgets need nine calls: company_ to
        // kvk_ first, accept_ to submit_ last. The i + 1 bound keeps order[i + 1] inside the
        // array. It runs after the rows are built because both widgets must share a window.
        for (std::size_t i = 0; i + 1 < std::size(order); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
        for (QLineEdit* field : {company_, kvk_, vat_, firstName_, lastName_, street_, postal_, city_}) {
            connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
        }
        connect(accept_, &QCheckBox::toggled, this, [this] { refresh(); });
        connect(read, &QAbstractButton::clicked, this, [this] {
            // open() returns at once, so the sheet has to live on the heap; deleting it on close
            // keeps closed sheets from piling up as children of this step with each click.
            auto* sheet = new TermsSheet(this);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        });
        connect(submit_, &QAbstractButton::clicked, this, [this] { submit(); });
        // Sets the starting state: with empty fields and the box unticked the button begins
        // disabled.
        refresh();
        focusWhenShown(company_);
    }

private:
    // The names are judged after trimming, so a company name of three spaces counts as empty. KvK,
    // BTW and the address never block the form. refresh and submit share this test, which keeps
    // the button and the guard in agreement.
    bool canSubmit() const {
        return !trimSpaces(company_->text()).isEmpty() && !trimSpaces(firstName_->text()).isEmpty() &&
               !trimSpaces(lastName_->text()).isEmpty() && accept_->isChecked();
    }
    // Derives the button from the form and submitting_ alone, so it can be called at any time;
    // call it after each change of either. The fields themselves stay editable during a request.
    void refresh() {
        submit_->setText(submitting_ ? QStringLiteral("Bezig…") : QStringLiteral("Aanmaken en aan de slag"));
        submit_->setEnabled(canSubmit() && !submitting_);
    }
    void submit() {
        // Checked again here, apart from the button's state, so that a second call during a
        // request cannot create a second organisation.
        if (!canSubmit() || submitting_) return;
        alert_->hide();
        submitting_ = true;
        refresh();
        // Reads the trimmed text at the moment of submitting, so later typing does not affect the
        // request. An optional field left blank goes along as an empty string, unlike in
        // FirstCustomerStep, which passes no value.
        auto text = [](QLineEdit* field) { return trimSpaces(field->text()).toStdString(); };
        // The reply can arrive after the wizard has been closed; the pointer then reads null and
        // the reply is dropped.
        QPointer<CompanyStep> self(this);
        environment_.createOrganization(text(company_), text(firstName_), text(lastName_), text(kvk_), text(vat_),
                                        text(street_), text(postal_), text(city_),
                                        [self](std::optional<std::string> message) {
                                            if (!self) return;
                                            self->submitting_ = false;
                                            self->refresh();
                                            // A message means failure: the form keeps its contents
                                            // and the button works again for another try. No
                                            // message means success.
                                            if (message) {
                                                self->alert_->show(QStringLiteral("Aanmaken niet gelukt"),
                                                                   QString::fromStdString(*message));
                                            } else {
                                                // Comes last because it runs through advance to
                                                // showStep, which schedules this page for deletion.
                                                self->onDone_();
                                            }
                                        });
    }

    // Held by reference, so the environment has to outlive the page.
    AppEnvironment& environment_;
    std::function<void()> onDone_;
    QLineEdit *company_, *kvk_, *vat_, *firstName_, *lastName_, *street_, *postal_, *city_;
    QCheckBox* accept_;
    Alert* alert_;
    QAbstractButton* submit_;
    // True from submit until the reply; it blocks a second submit and switches the button text.
    bool submitting_ = false;
};

// The passkey and integrations steps: a page of the web application, then on.
class WebStep final : public QWidget {
public:
    // Used for two steps that differ only in texts and path. onContinue is stored because both the
    // skip button and a successful reply call it.
    WebStep(BackgroundServices& services, const QString& heading, const QString& explanation, const QString& button,
            std::string path, std::function<void()> onContinue, std::function<void()> onLater, QWidget* parent)
        : QWidget(parent), services_(services), path_(std::move(path)), buttonText_(button),
          onContinue_(std::move(onContinue)) {
        setObjectName(QStringLiteral("onboardingWebStep"));
        using ui::layout::Column, ui::layout::Space, ui::layout::Stretch;
        auto* content = stepPage(this, heading, explanation);
        alert_ = new Alert(ui::SemanticTone::warn);
        main_ = mainButton(button, "webStepMain");
        skip_ = secondaryButton(QStringLiteral("Overslaan"));
        skip_->setObjectName(QStringLiteral("skipStep"));
        skip_->setMinimumHeight(ui::BrevantoTokens::Size::largeButton);
        auto* later = ghostButton(QStringLiteral("Later doen"));
        later->setObjectName(QStringLiteral("laterStep"));
        later->setMinimumHeight(ui::BrevantoTokens::Size::largeButton);
        Column{alert_, main_, skip_, Space(Spacing::xs), later, Stretch}.appendTo(content);
        connect(main_, &QAbstractButton::clicked, this, [this] { run(); });
        connect(skip_, &QAbstractButton::clicked, this, [this] { onContinue_(); });
        // Nothing else calls onLater, so it moves straight into the connection. This button is not
        // kept in a field and refresh leaves it enabled, so the user can leave while the web
        // session is still opening.
        connect(later, &QAbstractButton::clicked, this, std::move(onLater));
        focusWhenShown(main_);
    }

private:
    // Asks for a web session at path_ and moves on as soon as the reply says it opened, without
    // waiting for what the user does in that window.
    void run() {
        working_ = true;
        alert_->hide();
        refresh();
        // "Later doen" may have replaced this page before the reply comes, in which case there is
        // nothing left to update.
        QPointer<WebStep> self(this);
        services_.openWebSession(path_, [self](bool opened) {
            if (!self) return;
            self->working_ = false;
            self->refresh();
            if (opened) {
                self->onContinue_();
            } else {
                // The step stays where it is: refresh has already enabled both buttons, so the
                // user can retry or skip.
                self->alert_->show(QStringLiteral("Niet gelukt"),
                                   QStringLiteral("Kon het venster niet openen. Controleer je verbinding, of sla over."));
            }
        });
    }
    void refresh() {
        // "Bezig…" overwrites the label, which is why the original is kept in buttonText_ to put
        // back.
        main_->setText(working_ ? QStringLiteral("Bezig…") : buttonText_);
        main_->setEnabled(!working_);
        // With skip shut during the request, a skip and a successful reply cannot both call
        // onContinue_ and move the wizard two steps for one page.
        skip_->setEnabled(!working_);
    }

    BackgroundServices& services_;
    std::string path_;
    QString buttonText_;
    std::function<void()> onContinue_;
    Alert* alert_;
    QAbstractButton* main_;
    QAbstractButton* skip_;
    bool working_ = false;
};

// Step 3: saves one customer for the new organisation, with the company name as the sole required
// field. Unlike the company step it can be skipped or put off.
class FirstCustomerStep final : public QWidget {
public:
    FirstCustomerStep(AppEnvironment& environment, std::function<void()> onContinue, std::function<void()> onLater,
                      QWidget* parent)
        : QWidget(parent), environment_(environment), onContinue_(std::move(onContinue)) {
        setObjectName(QStringLiteral("onboardingFirstCustomerStep"));
        auto* content = stepPage(this, QStringLiteral("Voeg je eerste klant toe"),
                                 QStringLiteral("Je kunt later meer klanten toevoegen in Contacten. Je kunt deze stap ook "
                                                "overslaan."));
        auto section = [&](const QString& title) { return fieldSection(content, title); };
        company_ = section(QStringLiteral("Klant"))->addField(QStringLiteral("Bedrijfsnaam"), QStringLiteral("Klant BV"),
                                                             QStringLiteral("customerCompany"));
        auto* contact = section(QStringLiteral("Contactpersoon"));
        contactName_ = contact->addField(QStringLiteral("Naam"), QStringLiteral("optioneel"), QStringLiteral("contactName"));
        email_ = contact->addField(QStringLiteral("E-mailadres"), QStringLiteral("optioneel"), QStringLiteral("contactEmail"));
        alert_ = new Alert(ui::SemanticTone::danger);
        submit_ = mainButton(QStringLiteral("Voltooien"), "saveFirstCustomer");
        skip_ = secondaryButton(QStringLiteral("Overslaan"));
        skip_->setObjectName(QStringLiteral("skipStep"));
        skip_->setMinimumHeight(ui::BrevantoTokens::Size::largeButton);
        auto* later = ghostButton(QStringLiteral("Later doen"));
        later->setObjectName(QStringLiteral("laterStep"));
        later->setMinimumHeight(ui::BrevantoTokens::Size::largeButton);
        ui::layout::Column{alert_, submit_, skip_, ui::layout::Space(Spacing::xs), later, ui::layout::Stretch}
            .appendTo(content);
        QWidget::setTabOrder(company_, contactName_);
        QWidget::setTabOrder(contactName_, email_);
        QWidget::setTabOrder(email_, submit_);
        for (QLineEdit* field : {company_, contactName_, email_}) {
            connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
        }
        connect(submit_, &QAbstractButton::clicked, this, [this] { submit(); });
        connect(skip_, &QAbstractButton::clicked, this, [this] { onContinue_(); });
        connect(later, &QAbstractButton::clicked, this, std::move(onLater));
        refresh();
        focusWhenShown(company_);
    }

private:
    bool canSubmit() const { return !trimSpaces(company_->text()).isEmpty(); }
    void refresh() {
        submit_->setText(submitting_ ? QStringLiteral("Bezig…") : QStringLiteral("Voltooien"));
        submit_->setEnabled(canSubmit() && !submitting_);
        // "Overslaan" waits for the save to end, so that it and a success cannot both advance.
        // "Later doen" stays open, which means the page can go while the customer is being saved.
        skip_->setEnabled(!submitting_);
    }
    void submit() {
        if (!canSubmit() || submitting_) return;
        alert_->hide();
        submitting_ = true;
        refresh();
        // Turns blank input into no value: a contact name of two spaces is trimmed to an empty
        // text and becomes nullopt, so no empty name or address is passed on.
        auto optional = [](const QString& text) -> std::optional<std::string> {
            if (text.isEmpty()) return std::nullopt;
            return text.toStdString();
        };
        // The values are copied out of the fields here because widgets may be read on the GUI
        // thread only; the worker's lambda captures these copies and no widget.
        const std::string company = trimSpaces(company_->text()).toStdString();
        const auto contact = optional(trimSpaces(contactName_->text()));
        const auto email = optional(trimSpaces(email_->text()));
        // A change: on the session's workers, so that closing the wizard does
        // not drop it; without the step the customer still arrives by a sync.
        runSessionApiCall(
            &environment_.sessionWork(), shell::shellWork(), this, environment_.apiClient(),
            [company, contact, email](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
                client.createFirstCustomer(session, company, contact, email, stop);
                // createFirstCustomer's result is not used, so true merely marks completion; the
                // reply below tests whether the optional holds a value, not which one.
                return true;
            },
            [this](std::optional<bool> ok, std::exception_ptr) {
                submitting_ = false;
                refresh();
                if (ok) {
                    // The customer was created through the server call, so a sync is requested
                    // before moving on to bring it into the local data.
                    environment_.syncNow();
                    onContinue_();
                } else {
                    alert_->show(QStringLiteral("Opslaan niet gelukt"),
                                 QStringLiteral("De klant kon niet worden opgeslagen. Probeer het opnieuw."));
                }
            },
            landWithoutScreen(environment_, [](const std::exception_ptr&) {
                // Points to another place to add the customer, since this text has to make sense
                // without the form and its button.
                return QStringLiteral("De eerste klant kon niet worden opgeslagen. Voeg hem toe bij Klanten.");
            }));
    }

    AppEnvironment& environment_;
    std::function<void()> onContinue_;
    QLineEdit *company_, *contactName_, *email_;
    Alert* alert_;
    QAbstractButton* submit_;
    QAbstractButton* skip_;
    bool submitting_ = false;
};

// The closing page, shown once step_ reaches kStepCount. Its one button leads to finish.
class DoneStep final : public QWidget {
public:
    DoneStep(std::function<void()> onContinue, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("onboardingDoneStep"));
        using ui::layout::Column, ui::layout::Space;
        auto column = centeredColumn(this, 460, Spacing::lg, Spacing::xl, false, true);
        auto* title = label(QStringLiteral("Je bent klaar!"), TextStyle::title, ColorRole::ink);
        title->setAlignment(Qt::AlignCenter);
        auto* text = label(QStringLiteral("Je organisatie is ingesteld. Je kunt nu facturen maken en versturen."),
                           TextStyle::bodySm, ColorRole::inkMuted);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        auto* go = mainButton(QStringLiteral("Aan de slag"), "finishOnboarding");
        Column{title, text, Space(Spacing::xl), go}.appendTo(column.content);
        // onContinue is copied into the connection, so it lives as long as the button and needs no
        // field.
        connect(go, &QAbstractButton::clicked, this, [go, onContinue] {
            if (!go->isEnabled()) return;
            go->setText(QStringLiteral("Bezig…"));
            // Disabled before onContinue runs, so a second click cannot start finish again.
            // Nothing on this page enables it afterwards.
            go->setEnabled(false);
            onContinue();
        });
        focusWhenShown(go);
    }
};

}  // namespace

// The stepper and body_ must exist before showStep, which uses both, so that call closes the
// constructor. Its stepChanged(0) goes out before anyone can connect; an owner that needs the
// starting step reads step().
OnboardingWizard::OnboardingWizard(AppEnvironment& environment, BackgroundServices& services, QWidget* parent)
    : QWidget(parent), environment_(environment), services_(services), stepper_(new ui::OnboardingStepper(0, kStepCount, {QStringLiteral("Bedrijf"), QStringLiteral("Passkey"), QStringLiteral("Integraties"), QStringLiteral("Klant")}, this)),
      body_(ui::layout::Column{}.create()) {
    using ui::layout::Column, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch, ui::layout::Stretched;
    setObjectName(QStringLiteral("onboardingWizard"));
    paintBackground(this);
    stepper_->setObjectName(QStringLiteral("onboardingStepper"));
    Column{
        Row{Margins(Spacing::xl, Spacing::lg, Spacing::xl, Spacing::none), Stretch, stepper_, Stretch},
        Stretched(body_),
    }.attachTo(this);
    showStep();
}

// Shows the next page first and reports it without waiting for an answer: leaving the company page
// shows step 1 and reports 1. The local copy keeps the reported number right even if a stepChanged
// handler alters step_. Leaving step 3 gives 4, the closing page.
void OnboardingWizard::advance() {
    const int next = step_ + 1;
    step_ = next;
    showStep();
    environment_.markOnboardingStep(next);
}

// Jumps to the closing page from whichever step is current, for example from 1 to 4, and reports
// nothing itself; finish sends the final number.
void OnboardingWizard::skipToDone() {
    step_ = kStepCount;
    showStep();
}

// Reports step 4 and completes the sign-in in the answer. The answer's bool is ignored, so a
// failed report does not keep the user out. Only the environment is captured, guarded by a
// QPointer, so the reply does not depend on the wizard still existing.
void OnboardingWizard::finish() {
    QPointer<AppEnvironment> environment(&environment_);
    environment_.markOnboardingStep(kStepCount, [environment](bool) {
        if (environment) environment->completeSignIn();
    });
}

void OnboardingWizard::showStep() {
    // This often runs inside a callback of the old page, such as its click handler. Deleting it at
    // once would destroy the lambda being executed, so deletion waits for the event loop.
    if (page_ != nullptr) page_->deleteLater();
    // The local name hides the method, hence this-> in the body. Capturing this holds because the
    // pages are children of the wizard and go with it.
    auto advance = [this] { this->advance(); };
    auto later = [this] { skipToDone(); };
    // Tested with >= because advance has no upper limit: a step_ of 5 would still give the closing
    // page.
    if (step_ >= kStepCount) {
        page_ = new DoneStep([this] { finish(); }, this);
    } else if (step_ == 0) {
        page_ = new CompanyStep(environment_, advance, this);
    } else if (step_ == 1) {
        page_ = new WebStep(services_, QStringLiteral("Sneller inloggen met een passkey"),
                            QStringLiteral("Log voortaan in met je gezicht of vingerafdruk in plaats van een inloglink. "
                                           "Veiliger en sneller. Je kunt dit ook later in Instellingen instellen."),
                            QStringLiteral("Passkey instellen"), "/account/2fa", advance, later, this);
    } else if (step_ == 2) {
        page_ = new WebStep(services_, QStringLiteral("Integraties koppelen"),
                            QStringLiteral("Verbind je tools — Google, Dropbox, je bank (Bunq) of Mollie — voor een "
                                           "soepele workflow. Je kunt dit overslaan en later in Instellingen koppelen."),
                            QStringLiteral("Integraties koppelen"), "/org/settings/integraties", advance, later, this);
    } else {
        // What remains is step 3, the last one below kStepCount.
        page_ = new FirstCustomerStep(environment_, advance, later, this);
    }
    stepper_->setVisible(step_ < kStepCount);
    // The stepper has four labels, so it is given 0 to 3 and is hidden on the closing page.
    if (step_ < kStepCount) stepper_->setCurrent(step_);
    // Spoken steps count from 1: step_ 0 reads "Stap 1 van 4" and 3 reads "Stap 4 van 4". The min
    // keeps the closing page, where step_ is 4, from reading "Stap 5 van 4".
    stepper_->setAccessibleName(QStringLiteral("Stap %1 van %2").arg(std::min(step_, kStepCount - 1) + 1).arg(kStepCount));
    body_->addWidget(page_);
    // A child added to a parent that is already visible stays hidden until shown explicitly.
    page_->show();
    // Emitted last, so handlers find the new page and stepper in place.
    emit stepChanged(step_);
}

}  // namespace brevanto::shell

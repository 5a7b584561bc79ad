// The small bar above the scan page's list: which finds to show (type, size, picture
// dimensions, status) and how to order them.
#pragma once

#include <QWidget>

#include "wizard/FindFilter.h"

class QComboBox;
class QSpinBox;

class CFindFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit CFindFilterBar(QWidget* parent = nullptr);

    CFindCriteria Criteria() const;
    FindOrder Order() const;

    QComboBox* TypeBox() const { return m_pType; }
    QComboBox* SizeBox() const { return m_pSize; }
    QSpinBox* WidthBox() const { return m_pWidth; }
    QSpinBox* HeightBox() const { return m_pHeight; }
    QComboBox* StatusBox() const { return m_pStatus; }
    QComboBox* OrderBox() const { return m_pOrder; }

signals:
    void CriteriaChanged();
    void OrderChanged();

private:
    QComboBox* m_pType = nullptr;
    QComboBox* m_pSize = nullptr;
    QSpinBox* m_pWidth = nullptr;
    QSpinBox* m_pHeight = nullptr;
    QComboBox* m_pStatus = nullptr;
    QComboBox* m_pOrder = nullptr;
};
